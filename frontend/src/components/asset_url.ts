// The window's asset URL for a local file, so the views show a file's
// picture only through the asset scheme (which serves only the folders a
// page may load). Takes an absolute path or a "file://" URL.
const assetPrefix = "zarvo-asset://asset/";

export function assetUrlOf(pathOrFileUrl: string | null | undefined): string | null {
  if (!pathOrFileUrl) return null;
  if (pathOrFileUrl.startsWith(assetPrefix)) return pathOrFileUrl;
  if (pathOrFileUrl.startsWith("file://")) {
    const rest = pathOrFileUrl.slice("file://".length);
    const path = rest.startsWith("/") ? rest : rest.slice(rest.indexOf("/"));
    return assetPrefix + path.replace(/^\/+/, "");
  }
  if (!pathOrFileUrl.startsWith("/")) return null;
  return assetPrefix + pathOrFileUrl.split("/").filter((part) => part !== "").map(encodeURIComponent).join("/");
}

// A chosen file as a base64 data URL.
export function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ? reader.error.message : "读取文件失败");
    reader.readAsDataURL(file);
  });
}

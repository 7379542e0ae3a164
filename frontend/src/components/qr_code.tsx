// A QR code drawn as one SVG path: dark modules on a light ground in either
// theme (the box takes the light theme's colours), so a phone can scan it.
import qrcode from "qrcode-generator";
import "./qr_code.css";

const quietZone = 4;

function modulePath(text: string): { size: number; path: string } {
  const code = qrcode(0, "M");
  code.addData(text, "Byte");
  code.make();
  const count = code.getModuleCount();
  let path = "";
  for (let row = 0; row < count; row++)
    for (let col = 0; col < count; col++)
      if (code.isDark(row, col)) path += `M${col + quietZone} ${row + quietZone}h1v1h-1z`;
  return { size: count + 2 * quietZone, path };
}

export function QrCode({ text, label }: { text: string; label: string }) {
  const { size, path } = modulePath(text);
  return (
    <div class="qr-code" data-theme="light" role="img" aria-label={label} data-qr-text={text}>
      <svg viewBox={`0 0 ${size} ${size}`} width="184" height="184" shape-rendering="crispEdges">
        <rect class="qr-ground" x="0" y="0" width={size} height={size} />
        <path class="qr-modules" d={path} />
      </svg>
    </div>
  );
}

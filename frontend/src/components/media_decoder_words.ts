// What a player says of a file whose bytes it could not play: the
// component this machine lacks, where the file is an MP4 (or QuickTime)
// whose sample description names a video codec the window's player says it
// cannot play; else that the file's content could not be decoded.

// How much of each end of the file is looked through.
const searched = 8 * 1024 * 1024;

// The video codecs an MP4's sample entries name by their four letters:
// the name a person is told, and a type the player is asked whether it
// can play.
const videoCodecs: Record<string, { name: string; type: string }> = {
  avc1: { name: "H.264", type: 'video/mp4; codecs="avc1.42E01E"' },
  avc3: { name: "H.264", type: 'video/mp4; codecs="avc3.42E01E"' },
  hvc1: { name: "H.265", type: 'video/mp4; codecs="hvc1.1.6.L93.B0"' },
  hev1: { name: "H.265", type: 'video/mp4; codecs="hev1.1.6.L93.B0"' },
  av01: { name: "AV1", type: 'video/mp4; codecs="av01.0.05M.08"' },
  vp09: { name: "VP9", type: 'video/mp4; codecs="vp09.00.10.08"' },
  mp4v: { name: "MPEG-4", type: 'video/mp4; codecs="mp4v.20.8"' },
};

type VideoCodec = { name: string; type: string };

function fourcc(bytes: Uint8Array, at: number): string {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

// The first video codec a sample description ("stsd": version and flags,
// the count of entries, then each entry's size and format) names in these
// bytes.
function codecIn(bytes: Uint8Array): VideoCodec | null {
  for (let at = 0; at + 20 <= bytes.length; at++) {
    if (bytes[at] !== 0x73 || fourcc(bytes, at) !== "stsd") continue;
    const codec = videoCodecs[fourcc(bytes, at + 16)];
    if (codec) return codec;
  }
  return null;
}

// The video codec of an MP4 blob, looked for where its index lies: at the
// front of the file or at its end.
async function mp4VideoCodec(blob: Blob): Promise<VideoCodec | null> {
  const head = new Uint8Array(await blob.slice(0, Math.min(blob.size, searched)).arrayBuffer());
  if (head.length < 8 || fourcc(head, 4) !== "ftyp") return null;
  const found = codecIn(head);
  if (found || blob.size <= searched) return found;
  return codecIn(new Uint8Array(await blob.slice(blob.size - searched).arrayBuffer()));
}

export const undecodableWords = "这个文件的内容无法解码，不能播放";

// The words for a video (its bytes, where the page holds them) the player
// could not decode. A codec is named missing only when the player itself
// says it cannot play it, so a damaged file of a codec this machine has is
// not blamed on the machine.
export async function missingDecoderWords(element: HTMLMediaElement, blob: Blob | null): Promise<string> {
  const codec = blob ? await mp4VideoCodec(blob).catch(() => null) : null;
  if (codec && element.canPlayType(codec.type) === "") return `这台电脑缺少播放这种视频的组件（${codec.name}）`;
  return undecodableWords;
}

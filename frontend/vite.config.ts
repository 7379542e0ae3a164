import { defineConfig } from "vite";

// The build output is embedded into the program; file names carry content hashes.
// The page's own script holds the frame and the first screen (the chat); each
// other view is a script of its own, read from the program's memory the first
// time it opens. The size warning is set above the page's script.
export default defineConfig({
  base: "/",
  build: { target: "es2022", assetsInlineLimit: 0, chunkSizeWarningLimit: 2048 },
});

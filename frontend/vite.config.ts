import { defineConfig } from "vite";

// The build output is embedded into the program; file names carry content hashes.
// The page is read from the program's memory, never over a network, so one
// large script is what it should be and the size warning is set above it.
export default defineConfig({
  base: "/",
  build: { target: "es2022", assetsInlineLimit: 0, chunkSizeWarningLimit: 2048 },
});

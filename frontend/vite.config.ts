import { defineConfig } from "vite";

// The build output is embedded into the program; file names carry content hashes.
export default defineConfig({
  base: "/",
  build: { target: "es2022", assetsInlineLimit: 0 },
});

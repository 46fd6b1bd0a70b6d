import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // The page runs in WebKitGTK 2.50.
    target: ["es2022", "safari16"],
    // The polyfill is an inline <script>, which the content security policy blocks.
    modulePreload: { polyfill: false },
    // Keep every asset a hashed file under /assets/ rather than a data: URI.
    assetsInlineLimit: 0,
  },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    environment: "node",
    restoreMocks: true,
    unstubGlobals: true,
  },
});

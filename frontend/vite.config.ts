import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The window's engine is Chromium 102: emit syntax it runs, and never preload modules with
// fetch(), which the embedded scheme does not serve.
export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    target: 'chrome102',
    modulePreload: false,
    assetsInlineLimit: 0,
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});

/**
 * The page's view of the native binding, for typing page.evaluate callbacks:
 *   await page.evaluate(() => (window as unknown as PageWindow).lumeno.App.GetPlatform!());
 * Methods are optional because a method whose service is not built is absent.
 */
export interface LumenoBinding {
  App: Record<string, ((...args: unknown[]) => Promise<unknown>) | undefined>;
  EventsOn(name: string, callback: (payload: unknown) => void): () => void;
}

export type PageWindow = Window & { lumeno: LumenoBinding };

// The WebKit-based Linux web view needs different receive set-ups than Chromium. This build
// runs on Chromium; the WebKit branches stay reachable only through this test.
export function isLinuxWebKit(userAgent: string): boolean {
  return (
    userAgent.includes('Linux') &&
    userAgent.includes('AppleWebKit') &&
    !userAgent.includes('Chrome')
  );
}

export const rtspUrl = (url: unknown): url is string =>
  typeof url === 'string' && /^rtsp:\/\//i.test(url);

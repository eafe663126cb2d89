import { escapeHtml } from '../cloud/http-util.ts';

/** The sign-in form of the browser flow: plain HTML with one POST form, so a test can fill it without a browser. */
export function loginPage(action: string, realm: string, error?: string): string {
  const message = error ? `<p class="error" role="alert">${escapeHtml(error)}</p>` : '';
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Sign in to ${escapeHtml(realm)}</title>
<style>
body{font-family:system-ui,sans-serif;background:#1e2557;color:#fff;display:flex;min-height:100vh;margin:0;align-items:center;justify-content:center}
form{background:#161b43;padding:40px 56px;border-radius:16px;display:flex;flex-direction:column;gap:12px;min-width:280px}
input{padding:8px;border-radius:6px;border:1px solid #d8ddf0}
.error{color:#ff8a80;margin:0}
</style>
</head>
<body>
<form method="post" action="${escapeHtml(action)}">
<h1>Sign in</h1>
${message}
<label>Email or user name <input name="username" id="username" autocomplete="username" autofocus></label>
<label>Password <input name="password" id="password" type="password" autocomplete="current-password"></label>
<button type="submit" id="kc-login">Sign In</button>
</form>
</body>
</html>
`;
}

import type { EnvConfig } from '../../link/env';

// The identity server's own pages for creating an account and resetting a password. They
// run under the realm's account client, whose return address is the realm's account page,
// because the desktop client's loopback callback only exists during a browser sign-in.
export function accountPageUrls(config: EnvConfig): { register: string; remind: string } {
  const realm = `${config.KEYCLOAK_URL.replace(/\/+$/, '')}/realms/${encodeURIComponent(config.KEYCLOAK_REALM)}`;
  const back = encodeURIComponent(`${realm}/account/`);
  return {
    register: `${realm}/protocol/openid-connect/registrations?client_id=account&response_type=code&scope=openid&redirect_uri=${back}`,
    remind: `${realm}/login-actions/reset-credentials?client_id=account`,
  };
}

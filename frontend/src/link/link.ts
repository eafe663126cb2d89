import { createSecureStore, type SecureStore } from '../core/storage';
import { CloudApi } from './cloudApi';
import { CloudTokens } from './cloudTokens';
import { EnvStore } from './env';
import { LanSessionStore, migrateAllSavedSessions } from './lanSessions';
import { LocalConnection, type LocalConnectionOptions } from './localConnection';
import { Session } from './session';

// The connection layer of one page: where the services are, the account session and its
// tokens, the cloud API and the LAN session. Made once at start; a test makes its own.
export interface Link {
  envStore: EnvStore;
  tokens: CloudTokens;
  cloudApi: CloudApi;
  localConnection: LocalConnection;
  session: Session;
}

export interface LinkOptions {
  secureStore?: SecureStore;
  local?: LocalConnectionOptions;
}

export function createLink(opts: LinkOptions = {}): Link {
  const envStore = new EnvStore();
  const config = () => envStore.config;
  const secureStore = opts.secureStore ?? createSecureStore();
  const tokens = new CloudTokens(secureStore);
  // Saved appliance tokens share the credential store with the cloud tokens.
  const localConnection = new LocalConnection({
    sessions: new LanSessionStore(secureStore),
    ...opts.local,
  });
  // Tokens an older build saved in clear text move to the credential store at start.
  void migrateAllSavedSessions(localConnection.sessions);
  const cloudApi = new CloudApi({
    config,
    tokens,
    onSessionLost: () => session.ended(),
  });
  const session = new Session({ config, tokens, cloudApi, localConnection });
  return { envStore, tokens, cloudApi, localConnection, session };
}

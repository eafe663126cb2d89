/*
 * Stand-ins for the services the desktop client talks to, all on loopback:
 *
 *   const s = await startStandIns({ updateExecutable: 'build/bin/sentrova-desktop' });
 *   const user = s.createUser({ email: 'ann@example.test', password: 'secret', givenName: 'Ann' });
 *   const box = s.createAppliance(user.id, { name: 'Office' });   // box.secret logs the device socket in
 *   spawn(client, { env: { ...process.env, ...s.env } });          // LUMENO_* point at the stand-ins
 *   ...
 *   await s.stop();
 *
 * s.identity (realm "sentrova", public client "sentrova-desktop"), s.cloud (account API, user and device sockets,
 * appliance registry), s.turn (coturn), s.updateSite and s.control (HTTP control API, token in s.control.token)
 * expose their own switches for tests.
 */
import { startCloud, jwksVerifier, type CloudServer } from './cloud/index.ts';
import { startControl, type ControlServer } from './control/index.ts';
import { CLOUD_AUDIENCE, startIdentity, type IdentityServer } from './identity/index.ts';
import type { NewUser, User } from './identity/users.ts';
import { startTurn, type TurnServer } from './turn/index.ts';
import { startUpdateSite, type UpdateScenario, type UpdateSite } from './update-site/index.ts';

export { startIdentity, CLOUD_AUDIENCE } from './identity/index.ts';
export { startCloud, ApplianceRegistry, jwksVerifier } from './cloud/index.ts';
export { startTurn } from './turn/index.ts';
export { startUpdateSite, UPDATE_SCENARIOS } from './update-site/index.ts';
export { startControl } from './control/index.ts';
export { deviceSocketUrl } from './cloud/device-socket.ts';
export type { DeviceInbound, DeviceOutbound } from './cloud/device-socket.ts';
export type {
  IdentityServer,
  CloudServer,
  TurnServer,
  UpdateSite,
  ControlServer,
  UpdateScenario,
  User,
  NewUser,
};

export interface StandInOptions {
  realm?: string;
  clientId?: string;
  /** Host the realm only under "/auth/realms/<realm>". */
  legacyLayout?: boolean;
  accessTokenTtlSeconds?: number;
  /** Start coturn (default true). */
  turn?: boolean;
  plainTurnCredentials?: boolean;
  /** Serve an update site packaging this executable. */
  updateExecutable?: string;
  updateScenario?: UpdateScenario;
  /** Packages made by the build for the update site to offer (see UpdateSiteOptions). */
  updatePackages?: { portableZip?: string; debPackage?: string };
  /** Start the control API (default true). */
  control?: boolean;
}

export interface StandIns {
  identity: IdentityServer;
  cloud: CloudServer;
  turn?: TurnServer;
  updateSite?: UpdateSite;
  control?: ControlServer;
  /** The client's environment pointing at these stand-ins. */
  env: Record<string, string>;
  createUser(user: NewUser): User;
  /** An appliance of the user's account; its secret logs its device socket in. */
  createAppliance(
    ownerId: string,
    fields?: { name?: string; serialNumber?: string; uuid?: string; mode?: number },
  ): {
    uuid: string;
    secret: string;
    socketUrl: string;
  };
  stop(): Promise<void>;
}

/** Starts the identity server, cloud, TURN server, update site and control API on loopback. */
export async function startStandIns(options: StandInOptions = {}): Promise<StandIns> {
  const stops: (() => Promise<void>)[] = [];
  const stop = async () => {
    for (const s of stops.reverse()) await s().catch(() => undefined);
  };
  try {
    const identity = await startIdentity({
      realm: options.realm,
      clientId: options.clientId,
      legacyLayout: options.legacyLayout,
      accessTokenTtlSeconds: options.accessTokenTtlSeconds,
    });
    stops.push(identity.stop);
    const turn = options.turn === false ? undefined : await startTurn();
    if (turn) stops.push(turn.stop);
    const cloud = await startCloud({
      verifyToken: jwksVerifier({
        issuer: identity.realmBase,
        jwksUri: `${identity.realmBase}/protocol/openid-connect/certs`,
        audience: CLOUD_AUDIENCE,
        stillActive: async (token) => {
          await identity.verifyAccessToken(token);
        },
      }),
      ice: {
        stun: turn ? [{ host: turn.host, port: turn.port }] : [],
        turn: turn ? [{ host: turn.host, port: turn.port }] : [],
        turnCredentials: turn ? (sub) => turn.credentials(sub) : undefined,
        plainTurnCredentials: options.plainTurnCredentials,
      },
      accountLogin: (login, password) => identity.users.authenticate(login, password)?.id,
    });
    stops.push(cloud.stop);
    const updateSite = options.updateExecutable
      ? await startUpdateSite({
          executable: options.updateExecutable,
          scenario: options.updateScenario,
          ...options.updatePackages,
        })
      : undefined;
    if (updateSite) stops.push(updateSite.stop);
    const control =
      options.control === false ? undefined : await startControl({ identity, cloud, updateSite });
    if (control) stops.push(control.stop);

    const env: Record<string, string> = {
      LUMENO_URL: cloud.apiUrl,
      LUMENO_URL_WSS: cloud.socketUrl,
      LUMENO_URL_WSS_DEVICE_PATH: cloud.devicePath,
      LUMENO_KEYCLOAK_URL: `${identity.url}/`,
      LUMENO_KEYCLOAK_REALM: identity.realm,
      LUMENO_KEYCLOAK_CLIENT_ID: identity.clientId,
      ...(updateSite ? { LUMENO_UPDATE_MANIFEST: updateSite.manifestUrl } : {}),
    };
    return {
      identity,
      cloud,
      turn,
      updateSite,
      control,
      env,
      createUser: (user) => identity.users.add(user),
      createAppliance(ownerId, fields = {}) {
        const { record, secret } = cloud.registry.create({ ownerId, ...fields });
        return { uuid: record.uuid, secret, socketUrl: `${cloud.socketUrl}${cloud.devicePath}` };
      },
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

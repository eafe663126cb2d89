import { buildConfig } from '../core/buildConfig';
import { LanMqttClient, lanMqttUrl, type MqttAccount, type MqttConnect } from './lanMqtt';
import type { LocalConnection } from './localConnection';

export const buildMqttAccount = (): MqttAccount => ({
  username: buildConfig.lanMqttUsername,
  password: buildConfig.lanMqttPassword,
});

// The LAN MQTT client follows the LAN session: it runs while the session is active, starts
// over when the session moves to another address or appliance, and stops when it ends.
export function followLanSession(
  local: LocalConnection,
  opts: {
    account?: MqttAccount | null;
    connect?: MqttConnect;
    // The topic filters for the appliance being served, asked for at every start.
    topics?: () => readonly string[];
  } = {},
): { client: LanMqttClient; dispose: () => void } {
  const client = new LanMqttClient({
    url: () => (local.active ? lanMqttUrl(local.ip, local.accessToken) : null),
    credentials: opts.account === undefined ? buildMqttAccount() : opts.account,
    ...(opts.connect ? { connect: opts.connect } : {}),
  });
  let servedFor = '';
  const follow = () => {
    if (!local.active) {
      servedFor = '';
      client.stop();
      return;
    }
    const target = `${local.deviceUuid ?? ''}@${local.ip}`;
    if (target === servedFor) return;
    servedFor = target;
    client.stop();
    // The token travels in the URL and is checked once, at the upgrade: make it a fresh one.
    void local
      .ensureFreshAccess()
      .catch(() => undefined)
      .then(() => {
        if (servedFor !== target || !local.active) return;
        if (opts.topics) {
          client.topics.clear();
          for (const topic of opts.topics()) client.subscribe(topic);
        }
        client.start();
      });
  };
  const unsubscribe = local.onChange(follow);
  follow();
  return {
    client,
    dispose: () => {
      unsubscribe();
      client.stop();
    },
  };
}

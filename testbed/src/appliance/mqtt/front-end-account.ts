import { readFileSync } from 'node:fs';
import type { BrokerAccount } from './broker.js';

/** The MQTT account the front end was built with (its build configuration), which a LAN MQTT client presents. */
export function frontEndMqttAccount(): BrokerAccount {
  const brand = JSON.parse(
    readFileSync(new URL('../../../../frontend/config/brand.json', import.meta.url), 'utf8'),
  ) as { lanMqttUsername?: unknown; lanMqttPassword?: unknown };
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return { username: text(brand.lanMqttUsername), password: text(brand.lanMqttPassword) };
}

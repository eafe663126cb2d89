/*
 * Runs one simulated appliance in this process, e.g. inside a network namespace:
 *
 *   ip netns exec <ns> node --import tsx src/appliance/tools/serve.ts '{"host":"10.77.0.1","mdns":{"address":"10.77.0.1"}}'
 *
 * The argument is the JSON of ApplianceOptions. Prints one JSON line {restUrl, uuid, serial} when ready and
 * stops when its standard input closes or on SIGTERM.
 */
import { startAppliance, type ApplianceOptions } from '../index.js';

const options = JSON.parse(process.argv[2] ?? '{}') as ApplianceOptions;
const app = await startAppliance(options);
process.stdout.write(
  `${JSON.stringify({ restUrl: app.restUrl, uuid: app.uuid, serial: app.serial })}\n`,
);
const stop = (): void => {
  void app.stop().then(() => process.exit(0));
};
process.stdin.on('end', stop);
process.stdin.resume();
process.on('SIGTERM', stop);

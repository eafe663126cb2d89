import { Appliance, type ApplianceOptions } from './appliance.js';
import type { HlsKind } from './media/recordings.js';

export type { ApplianceOptions } from './appliance.js';
export { Appliance } from './appliance.js';

export interface RunningAppliance {
  appliance: Appliance;
  uuid: string;
  serial: string;
  /** "http://<address>:<port>" of the LAN road, or null for a cloud-only appliance. */
  restUrl: string | null;
  host: string | null;
  port: number;
  /** The LAN MQTT WebSocket address for an appliance access token. */
  mqttWsUrl(token: string): string | null;
  controls: {
    dropPeers(): void;
    stallDataChannel(stalled: boolean): void;
    goOffline(): void;
    goOnline(): void;
    loseLanAddress(): Promise<void>;
    restoreLanAddress(): Promise<void>;
    moveLanAddress(host: string): Promise<void>;
    refuseOffers(refuse: boolean): void;
    splitEveryAnswer(split: boolean): void;
    detection(): void;
    setRelayState(relay: number, channels: { channel: number; state: boolean }[]): void;
    revokeTokens(): void;
    /** Any message on the appliance's broker, e.g. an intercom call state on "intercom/call/<id>". */
    publish(topic: string, payload: unknown, retain?: boolean): void;
    /** Segments of the playlists the recorder hands out from now on: MPEG-TS or fragmented MP4. */
    setHlsKind(kind: HlsKind): void;
    /** The recorder answers "error 201" (still preparing) to the next `times` requests. */
    recorderBusy(times: number): void;
    /** Segments by file name (e.g. "seg004.ts") that answer 500 until cleared. */
    failSegments(names: string[]): void;
    /** Whole UTC days ("YYYY-MM-DD") the recorder holds nothing for, until set again. */
    leaveUnrecorded(days: string[]): void;
  };
  stop(): Promise<void>;
}

/** Starts a simulated appliance and returns its addresses, fault switches and stop(). */
export async function startAppliance(options: ApplianceOptions = {}): Promise<RunningAppliance> {
  const appliance = new Appliance(options);
  await appliance.start();
  return {
    appliance,
    uuid: appliance.identity.uuid,
    serial: appliance.identity.serial,
    restUrl: appliance.restUrl,
    host: appliance.host,
    port: appliance.port,
    mqttWsUrl: (token) =>
      appliance.restUrl
        ? `${appliance.restUrl.replace(/^http/, 'ws')}/mqtt/?token=${encodeURIComponent(token)}`
        : null,
    controls: {
      dropPeers: () => appliance.dropPeers(),
      stallDataChannel: (s) => appliance.stallDataChannel(s),
      goOffline: () => appliance.goOffline(),
      goOnline: () => appliance.goOnline(),
      loseLanAddress: () => appliance.loseLanAddress(),
      restoreLanAddress: () => appliance.restoreLanAddress(),
      moveLanAddress: (host) => appliance.moveLanAddress(host),
      refuseOffers: (r) => {
        appliance.faults.refuseOffers = r;
      },
      splitEveryAnswer: (s) => {
        appliance.faults.splitEveryAnswer = s;
      },
      detection: () => appliance.detections.once(),
      setRelayState: (relay, channels) => appliance.setRelayState(relay, channels),
      revokeTokens: () => appliance.revokeTokens(),
      publish: (topic, payload, retain) => appliance.broker.publish(topic, payload, retain),
      setHlsKind: (kind) => {
        appliance.context.settings.hlsKind = kind;
      },
      recorderBusy: (times) => {
        appliance.context.recorderFaults.busy = times;
      },
      failSegments: (names) => {
        appliance.context.recorderFaults.failingSegments = new Set(names);
      },
      leaveUnrecorded: (days) => {
        appliance.context.archive.unrecordedDays = new Set(days);
      },
    },
    stop: () => appliance.stop(),
  };
}

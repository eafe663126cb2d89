/** One channel of a simulated relay. */
export interface RelayChannel {
  channel: number;
  state: boolean;
}

const switchTopic = /^sentrova\/relay\/(\d+)\/switch$/;

/**
 * The relays paired with the appliance. A client switches a channel by publishing a list of
 * `channel`/`state` pairs to "sentrova/relay/<n>/switch"; the relay answers with its new state
 * on "sentrova/relay/<n>/state", as a real relay does over the appliance's broker.
 */
export class RelayBank {
  private readonly relays = new Map<number, RelayChannel[]>();

  constructor(
    count: number,
    private readonly announce: (relay: number, channels: RelayChannel[]) => void,
  ) {
    for (let n = 1; n <= count; n++) {
      this.relays.set(n, [
        { channel: 0, state: false },
        { channel: 1, state: false },
      ]);
    }
  }

  channels(relay: number): RelayChannel[] | undefined {
    return this.relays.get(relay)?.map((c) => ({ ...c }));
  }

  /** A message published on the broker; anything but a well-formed switch is ignored. */
  handle(topic: string, payload: Buffer): void {
    const relay = Number(switchTopic.exec(topic)?.[1] ?? NaN);
    const channels = this.relays.get(relay);
    if (!channels) return;
    let wanted: unknown;
    try {
      wanted = JSON.parse(payload.toString('utf8'));
    } catch {
      return;
    }
    if (!Array.isArray(wanted)) return;
    for (const item of wanted as Array<Record<string, unknown>>) {
      const target = channels.find((c) => c.channel === item?.['channel']);
      if (target && typeof item['state'] === 'boolean') target.state = item['state'];
    }
    this.announce(relay, channels);
  }
}

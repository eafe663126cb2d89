export type RelayStateListener = (topic: string, payload: unknown) => void;

export const relayStateTopic = (base: string): string => base.replace(/\/+$/, '') + '/state';

export const isRelayStateTopic = (topic: string): boolean =>
  topic.startsWith('sentrova/relay/') && topic.endsWith('/state');

// Relay states arrive on two roads (the data channel and the LAN MQTT client); listeners
// that join late still need the last state of every relay, so each topic's last payload
// is kept.
export class RelayStateHub {
  private readonly listeners = new Set<RelayStateListener>();
  private readonly cache = new Map<string, unknown>();
  readonly topics = new Set<string>();

  constructor(private readonly warn: (value: unknown) => void) {}

  // The new state topics among these base topics.
  register(bases: readonly string[]): string[] {
    const added: string[] = [];
    for (const base of bases) {
      const topic = relayStateTopic(base);
      if (this.topics.has(topic)) continue;
      this.topics.add(topic);
      added.push(topic);
    }
    return added;
  }

  forgetTopics(): void {
    this.topics.clear();
  }

  addListener(listener: RelayStateListener): () => void {
    this.listeners.add(listener);
    for (const [topic, payload] of this.cache) this.call(listener, topic, payload);
    return () => {
      this.listeners.delete(listener);
    };
  }

  dispatch(topic: string, payload: unknown): void {
    this.cache.set(topic, payload);
    for (const l of [...this.listeners]) this.call(l, topic, payload);
  }

  private call(listener: RelayStateListener, topic: string, payload: unknown): void {
    try {
      listener(topic, payload);
    } catch (err) {
      this.warn({
        'relayStateListener threw': {
          topic,
          error: err instanceof Error ? err.message : String(err),
        },
      });
    }
  }
}

// Where the feed connections deliver the other appliances' events: the page's all-appliance
// feed store has this shape. Duplicates by `id` are the store's to skip.
export interface FeedSink {
  push(uuid: string, topic: string, notice: unknown): void;
  addHistory(uuid: string, notices: unknown[]): void;
  clear(): void;
  clearDevice(uuid: string): void;
}

import type { FeedStore, Notice } from './feed.js';
import type { HlsKind, RecordingProfile, Recordings } from './media/recordings.js';
import type { Stills } from './media/stills.js';
import type { CloudPairingPort } from '../cloud/device-auth.ts';
import type { Camera, User } from './state.js';
import type { TokenIssuer } from './tokens.js';
import type { MaintenanceState } from './maintenance/state.js';
import type { ArchiveState } from './routes/archive.js';
import type { LanLiveView } from './webrtc/lan-live-view.js';

export interface Identity {
  uuid: string;
  serial: string;
  name: string;
  model: string;
  version: string;
}

/** Everything the route tables read and change: the appliance's state and its services. */
export interface ApplianceContext {
  identity: Identity;
  users: User[];
  tokens: TokenIssuer;
  cameras: Camera[];
  feed: FeedStore;
  settings: {
    mode: 'arm' | 'disarm';
    hlsKind: HlsKind;
    config: Record<string, unknown>;
    /** Cameras that do not record plain small H.264, by id. */
    recordingProfiles: Record<number, RecordingProfile>;
  };
  /** Recorder faults: answers "error 201" (busy) this many more times; segments that fail. */
  recorderFaults: { busy: number; failingSegments: Set<string> };
  /** Which days the recorder holds video for. */
  archive: ArchiveState;
  stills: Stills;
  recordings: Recordings;
  liveView: LanLiveView;
  maintenance: MaintenanceState;
  startedAt: number;
  publish(topic: string, payload: unknown): void;
  /** Stores a notice in the feed and announces it on "sentrova/notification". */
  notify(fields: Record<string, unknown>): Notice;
  cameraById(id: number): Camera | undefined;
  /** The cloud's side of linking this appliance to an account; absent when it cannot reach it. */
  pairing?: CloudPairingPort;
  /** The REST listener's address, or null for a cloud-only appliance. */
  lanAddress: string | null;
  /** Takes the LAN listener down for a moment, as a network change does. */
  lanBlip(): void;
}

import type { TranslationKey } from '../../core/i18n';
import type { LiveCamera } from '../../media/live/camera';

/** What the call stores tell the dashboard about the inline call. */
export interface InlineCall {
  /** Empty while an outgoing call is not yet accepted. */
  callId: string;
  /** The panel's id. */
  deviceId: string;
  deviceName: string;
  outgoing: boolean;
  /** The appliance camera the panel names as its own, when it names one. */
  panelCameraId: number | null;
}

export type CallState = 'idle' | 'connecting' | 'active' | 'ended';

/** The media session of the call, as far as the tile shows it. */
export interface CallView {
  state: CallState;
  error: string | null;
  muted: boolean;
  hasVideo: boolean;
  remote: MediaStream | null;
}

/** The camera whose place the call takes: the panel's mirror camera. */
export function mirrorCamera<C extends LiveCamera>(
  cameras: readonly C[],
  call: Pick<InlineCall, 'deviceId' | 'panelCameraId'>,
): C | undefined {
  return (
    cameras.find((c) => c.hardware_id === `intercom:${call.deviceId}`) ??
    cameras.find((c) => call.panelCameraId !== null && Number(c.id) === call.panelCameraId)
  );
}

export function callStatusKey(
  call: Pick<InlineCall, 'callId' | 'outgoing'>,
  state: CallState,
): TranslationKey {
  if (call.outgoing && !call.callId) return 'ic_calling';
  if (state === 'active') return 'ic_active';
  if (state === 'ended') return 'ic_idle';
  return 'ic_ringing';
}

/** Muting means nothing before the call is up or after it ended. */
export const canMute = (state: CallState): boolean => state !== 'ended' && state !== 'idle';

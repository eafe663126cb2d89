import { spawn, type ChildProcess } from 'node:child_process';
import { createSocket, type Socket } from 'node:dgram';
import { keyframeMark, rtpPayloadOffset } from './h264.js';

export interface FeedOptions {
  cameraName: string;
  width: number;
  height: number;
  fps: number;
  /** How long the encoder keeps running after the last viewer left. */
  idleStopMs: number;
  ffmpeg: string;
  fontFile: string;
}

export type PacketSink = (packet: Buffer) => void;

/** Text that is safe inside a drawtext argument. */
export function drawtextSafe(text: string): string {
  return text.replace(/[^A-Za-z0-9 _#.-]/g, '_');
}

/** The moving test picture: the camera's name at the top, the wall clock and frame number below. */
export function testPictureFilter(cameraName: string, height: number, fontFile: string): string {
  const font = `fontfile=${fontFile}:fontcolor=white:box=1:boxcolor=black@0.6:fontsize=${Math.max(10, Math.round(height / 14))}`;
  return [
    `drawtext=${font}:x=12:y=12:text='${drawtextSafe(cameraName)}'`,
    `drawtext=${font}:x=12:y=h-th-12:text='%{localtime\\:%X} #%{n}'`,
  ].join(',');
}

export function liveEncoderArgs(o: FeedOptions, port: number, ssrc: number): string[] {
  return [
    '-hide_banner',
    '-loglevel',
    'error',
    '-re',
    '-f',
    'lavfi',
    '-i',
    `testsrc=size=${o.width}x${o.height}:rate=${o.fps}`,
    '-vf',
    testPictureFilter(o.cameraName, o.height, o.fontFile),
    '-c:v',
    'libx264',
    '-profile:v',
    'baseline',
    '-tune',
    'zerolatency',
    '-preset',
    'veryfast',
    '-g',
    String(o.fps * 2),
    '-pix_fmt',
    'yuv420p',
    '-b:v',
    '800k',
    '-payload_type',
    '96',
    '-ssrc',
    String(ssrc),
    '-f',
    'rtp',
    `rtp://127.0.0.1:${port}?pkt_size=1200`,
  ];
}

/**
 * One encoder per camera, however many viewers: ffmpeg sends RTP to a loopback socket and every
 * packet is handed to each subscriber. The packets since the last keyframe are kept so that a new
 * viewer can decode at once instead of waiting for the next group of pictures.
 */
export class CameraFeed {
  private socket: Socket | null = null;
  private encoder: ChildProcess | null = null;
  private readonly sinks = new Set<PacketSink>();
  private gop: Buffer[] = [];
  private idleTimer: NodeJS.Timeout | null = null;
  private starting: Promise<void> | null = null;
  private stopped = false;
  private spsPending = false;
  packetsIn = 0;

  constructor(private readonly options: FeedOptions) {}

  get viewers(): number {
    return this.sinks.size;
  }

  get encoderPid(): number | undefined {
    return this.encoder?.pid;
  }

  async subscribe(sink: PacketSink): Promise<() => void> {
    if (this.idleTimer) {
      clearTimeout(this.idleTimer);
      this.idleTimer = null;
    }
    this.sinks.add(sink);
    for (const packet of this.gop) sink(packet);
    await this.ensureRunning();
    return () => {
      if (!this.sinks.delete(sink) || this.sinks.size > 0 || this.stopped) return;
      this.idleTimer = setTimeout(() => this.halt(), this.options.idleStopMs);
    };
  }

  stop(): void {
    this.stopped = true;
    this.sinks.clear();
    this.halt();
  }

  private ensureRunning(): Promise<void> {
    if (this.encoder && this.socket) return Promise.resolve();
    this.starting ??= this.launch().finally(() => {
      this.starting = null;
    });
    return this.starting;
  }

  private async launch(): Promise<void> {
    const socket = createSocket('udp4');
    await new Promise<void>((resolve, reject) => {
      socket.once('error', reject);
      socket.bind(0, '127.0.0.1', () => resolve());
    });
    socket.on('message', (packet) => this.onPacket(packet));
    this.socket = socket;
    const ssrc = 0x10000000 + Math.floor(Math.random() * 0x6fffffff);
    const { port } = socket.address();
    const encoder = spawn(this.options.ffmpeg, liveEncoderArgs(this.options, port, ssrc), {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    encoder.stderr?.on('data', (chunk: Buffer) =>
      process.stderr.write(`[camera ${this.options.cameraName}] ${chunk.toString()}`),
    );
    encoder.on('exit', () => {
      if (this.encoder === encoder) this.encoder = null;
    });
    this.encoder = encoder;
  }

  private onPacket(packet: Buffer): void {
    this.packetsIn += 1;
    const off = rtpPayloadOffset(packet);
    if (off < 0) return;
    const mark = keyframeMark(packet.subarray(off));
    // A keyframe normally arrives as SPS, PPS, IDR: the cache restarts at the SPS and keeps the IDR after it.
    if (mark === 'sps' || (mark === 'idr' && !this.spsPending)) this.gop = [];
    if (mark !== null) this.spsPending = mark === 'sps';
    if (this.gop.length < 4000) this.gop.push(packet);
    for (const sink of this.sinks) sink(packet);
  }

  private halt(): void {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    this.encoder?.kill('SIGKILL');
    this.encoder = null;
    this.socket?.close();
    this.socket = null;
    this.gop = [];
  }
}

import {
  LoadStats,
  type Loader,
  type LoaderCallbacks,
  type LoaderConfiguration,
  type LoaderContext,
} from 'hls.js';
import { warn } from '../../core/log';
import { replyText, type RequestFn } from './requestFn';

// The playlist URL the media-source player is given: the appliance is "localhost" on the
// request path, so a relative recorder path becomes a URL hls.js can resolve segments against.
export function playerUrl(playlist: string): string {
  if (playlist.startsWith('http')) return playlist;
  return 'http://localhost' + (playlist.startsWith('/') ? '' : '/') + playlist;
}

// An hls.js loader that fetches every playlist and segment through the appliance request
// function, so recordings play on the cloud road too (the page cannot reach the appliance by
// URL there, and on the LAN it would lack the bearer token).
export function requestLoader(request: RequestFn): new (config: unknown) => Loader<LoaderContext> {
  return class RequestLoader implements Loader<LoaderContext> {
    context: LoaderContext | null = null;
    stats = new LoadStats();
    private aborted = false;

    load(
      context: LoaderContext,
      _config: LoaderConfiguration,
      callbacks: LoaderCallbacks<LoaderContext>,
    ) {
      this.context = context;
      const stats = this.stats;
      stats.loading.start = performance.now();
      const headers: Record<string, string> = { ...context.headers };
      if (context.rangeEnd)
        headers['Range'] = `bytes=${context.rangeStart ?? 0}-${context.rangeEnd - 1}`;
      request('GET', context.url, headers).then(
        (reply) => {
          if (this.aborted) return;
          stats.loading.first = stats.loading.end = performance.now();
          if (reply.status < 200 || reply.status > 299) {
            callbacks.onError(
              { code: reply.status, text: `HTTP ${reply.status}` },
              context,
              null,
              stats,
            );
            return;
          }
          let data: string | ArrayBuffer;
          if (context.responseType === 'arraybuffer') {
            const b = reply.bytes ?? new Uint8Array(0);
            data = b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;
            stats.loaded = stats.total = b.byteLength;
          } else {
            data = replyText(reply);
            stats.loaded = stats.total = data.length;
          }
          callbacks.onSuccess({ url: context.url, data }, stats, context, null);
        },
        (err: unknown) => {
          if (this.aborted) return;
          const text = err instanceof Error ? err.message : String(err);
          warn({ 'hls DC loader failed': { url: context.url, error: text } });
          callbacks.onError({ code: 0, text }, context, null, stats);
        },
      );
    }

    abort() {
      this.aborted = true;
      this.stats.aborted = true;
    }

    destroy() {
      this.abort();
      this.context = null;
    }
  };
}

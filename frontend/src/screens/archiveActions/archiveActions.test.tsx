import { cleanup, configure, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import type { ApplianceRequest } from '../../link/applianceTask';
import { renderWithStores } from '../../testing/stores';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';
import { ArchiveActions } from './ArchiveActionsScreen';

const reply = (status: number, data: unknown): ApplianceReply => ({
  status,
  data,
  text: '',
  bytes: null,
  headers: {},
});

const GiB = 1024 ** 3;
const share = {
  internal: {
    video: { path: '/data', used_bytes: 10 * GiB, size_bytes: 100 * GiB, used_percent: 10 },
    snapshots: { path: '/data', used_bytes: 10 * GiB, size_bytes: 100 * GiB, used_percent: 10 },
  },
  usage: null,
  video_percent: 80,
  snapshots_percent: 20,
  min_percent: 10,
  max_percent: 90,
  cleanup_mode: 'linked',
  cleanup_modes: ['linked'],
};
const disk = (name: string, status: string, enclosure: string) => ({
  name,
  hotplug: true,
  status,
  size: 1000 * GiB,
  used: 0,
  licence: { oricoId: enclosure },
});

// Answers by "METHOD path"; anything else is a 404.
function setup(answers: Record<string, ApplianceReply>, codenames = ['archive_actions']) {
  const request = vi.fn<ApplianceRequest>((method, path) =>
    Promise.resolve(answers[`${method} ${path}`] ?? reply(404, {})),
  );
  const handle: ApplianceHandle = { uuid: 'u', request, online: true, lan: true };
  const view = renderWithStores(<ArchiveActions handle={handle} />);
  view.root.permissionsStore.setCodenames(codenames);
  view.root.confirmStore.ask = vi.fn(() => Promise.resolve(true));
  return { ...view, request };
}

// The machine running the tests may be busy: waits end on the condition, not on a tight bound.
configure({ asyncUtilTimeout: 5000 });

afterEach(cleanup);

describe('archive actions', () => {
  it('without external storage support shows only the internal head with its actions', async () => {
    setup({ 'GET /api/kvtool/system/storage/share': reply(200, share) });
    await screen.findByText('Copy archive to drive');
    expect(screen.getByText('Clear archive')).toBeTruthy();
    expect(screen.queryByText('External storage')).toBeNull();
    expect(screen.queryByText('Video / Snapshots')).toBeNull();
  });

  it.each([
    [['ENC-1', 'ENC-1'], true],
    [['ENC-1', 'ENC-2'], false],
  ])('disks in enclosures %j: warning shown %s', async (enclosures, warned) => {
    setup({
      'GET /api/kvtool/system/storage/disks': reply(200, {
        volume: { size: 2000 * GiB, used: 0 },
        disks: [
          disk('/dev/sda', 'volume_member', enclosures[0]!),
          disk('/dev/sdb', 'volume_member', enclosures[1]!),
        ],
      }),
      'GET /api/kvtool/system/storage/share': reply(200, share),
    });
    await screen.findByText(/Enclosure disks \(2\)/);
    expect(!!screen.queryByText(/This enclosure holds several disks/)).toBe(warned);
  });

  it('formats a disk only after the question naming what is erased', async () => {
    const { root, request } = setup({
      'GET /api/kvtool/system/storage/disks': reply(200, {
        volume: null,
        disks: [disk('/dev/sdb', 'format_required', 'E')],
      }),
      'GET /api/kvtool/system/storage/share': reply(200, share),
      'POST /api/kvtool/system/storage/disk/format': reply(200, {}),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Format' }));
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe(
        'Formatting of /dev/sdb started, the disk will join the archive volume shortly',
      ),
    );
    expect(root.confirmStore.ask).toHaveBeenCalledWith(
      'Format disk /dev/sdb? All data on it will be permanently erased.',
      expect.objectContaining({ danger: true }),
    );
    expect(request).toHaveBeenCalledWith(
      'POST',
      '/api/kvtool/system/storage/disk/format',
      { name: '/dev/sdb' },
      undefined,
      20_000,
    );
  });

  it('hides format, copy, clear and configure without the right', async () => {
    setup(
      {
        'GET /api/kvtool/system/storage/disks': reply(200, {
          volume: { size: 1000 * GiB, used: 0 },
          disks: [disk('/dev/sdb', 'format_required', 'E')],
        }),
        'GET /api/kvtool/system/storage/share': reply(200, share),
      },
      ['view_storage'],
    );
    await screen.findByText(/Enclosure disks \(1\)/);
    for (const label of ['Format', 'Copy archive to drive', 'Clear archive', 'Configure'])
      expect(screen.queryByRole('button', { name: label })).toBeNull();
  });

  it.each([
    ['', null],
    ['14', 14],
  ])('saves the retention field %j as %j', async (text, days) => {
    const { request, root } = setup({
      'GET /api/system/cleaner/': reply(200, { retention_limit_days: 30 }),
      'POST /api/system/cleaner/': reply(200, {}),
    });
    const field = await screen.findByPlaceholderText('None');
    await waitFor(() => expect((field as HTMLInputElement).value).toBe('30'));
    fireEvent.change(field, { target: { value: text } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(root.toastStore.current?.text).toBe('Retention saved'));
    expect(request).toHaveBeenCalledWith(
      'POST',
      '/api/system/cleaner/',
      { retention_limit_days: days },
      undefined,
      10_000,
    );
  });

  it.each(['-1', '2.5', 'week'])(
    'refuses the retention field %j and sends nothing',
    async (text) => {
      const { request } = setup({});
      fireEvent.change(await screen.findByPlaceholderText('None'), { target: { value: text } });
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await screen.findByText('Enter a whole number of days, 0 or more, or leave the field empty.');
      expect(request.mock.calls.some(([m]) => m === 'POST')).toBe(false);
    },
  );
});

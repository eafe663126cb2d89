import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import { CameraSearchDialog } from './CameraSearchDialog';

const reply = (status: number, data: unknown): ApplianceReply => ({
  status,
  data,
  text: JSON.stringify(data),
  bytes: null,
  headers: {},
});

const idle = { in_progress: false, completed: 0, hosts_to_scan: [], result: {}, error: '' };
const running = (completed: number) => ({
  ...idle,
  in_progress: true,
  completed,
  hosts_to_scan: ['a', 'b', 'c'],
});

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function setup(states: unknown[], post: ApplianceReply = reply(202, running(0))) {
  const calls: string[] = [];
  const gets = [...states];
  const api = vi.fn((method: string, _path: string, body?: unknown) => {
    calls.push(body === undefined ? method : `${method} ${JSON.stringify(body)}`);
    if (method === 'GET')
      return Promise.resolve(reply(200, gets.length > 1 ? gets.shift() : gets[0]));
    if (method === 'POST') return Promise.resolve(post);
    return Promise.resolve(reply(204, null));
  });
  const onFinished = vi.fn();
  render(
    <CameraSearchDialog api={api} brand="Acme" onClose={() => undefined} onFinished={onFinished} />,
  );
  return { calls, onFinished };
}

const flush = () => act(async () => undefined);
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe('camera search dialog', () => {
  it('polls 3 s after the start, then every 2 s, and reloads the cameras once the search ends', async () => {
    const done = {
      ...idle,
      completed: 3,
      hosts_to_scan: ['a', 'b', 'c'],
      result: { a: { ip: '10.0.0.2' } },
    };
    const { calls, onFinished } = setup([idle, running(1), running(2), done]);
    await flush();
    fireEvent.change(screen.getByLabelText('Camera user name'), { target: { value: 'admin' } });
    fireEvent.click(screen.getByRole('button', { name: 'Start search' }));
    await flush();
    expect(calls[1]).toBe('POST {"username":"admin","password":"","search_sentrova":true}');
    expect(screen.getByLabelText('Camera user name')).toHaveProperty('disabled', true);

    await advance(2999);
    expect(calls.filter((c) => c === 'GET')).toHaveLength(1);
    await advance(1);
    expect(screen.getByRole('status').textContent).toContain('Searching… 1/3');
    await advance(2000);
    expect(screen.getByRole('status').textContent).toContain('Searching… 2/3');
    await advance(2000);
    expect(onFinished).toHaveBeenCalledOnce();
    expect(screen.queryByText(/Searching…/)).toBeNull();
    expect(screen.getByText('10.0.0.2')).toBeTruthy();
    await advance(10_000);
    expect(calls.filter((c) => c === 'GET')).toHaveLength(4);
  });

  it('follows a search that already runs when it opens; Cancel stops polling and deletes it', async () => {
    const { calls, onFinished } = setup([running(1)]);
    await flush();
    expect(screen.getByRole('status').textContent).toContain('1/3');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await flush();
    expect(calls).toEqual(['GET', 'DELETE']);
    await advance(10_000);
    expect(calls).toEqual(['GET', 'DELETE']);
    expect(onFinished).not.toHaveBeenCalled();
  });

  it('a refused start shows the reason and leaves the fields usable', async () => {
    setup([idle], reply(400, { detail: '"10.0.0.300" is not an IPv4 address.' }));
    await flush();
    fireEvent.change(screen.getByLabelText('Camera user name'), { target: { value: 'admin' } });
    fireEvent.click(screen.getByRole('button', { name: 'Start search' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('"10.0.0.300" is not an IPv4 address.');
    expect(screen.getByLabelText('Camera user name')).toHaveProperty('disabled', false);
  });
});

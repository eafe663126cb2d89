import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { relayOnlyIce, turnServersEnabled } from '../../link/icePreferences';
import { videoQualityStore } from '../../media/playback/videoQuality';
import { renderWithStores } from '../../testing/stores';
import { ConnectionPrefs } from './ConnectionPrefs';
import { readSwitch, storedSwitches, writeSwitch } from './storedSwitches';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  videoQualityStore.set(true);
  localStorage.clear();
});

describe('switches kept on this computer', () => {
  it.each([
    // switch, stored text, reads as, on writes, off writes
    ['turnServers', null, true, null, '0'],
    ['turnServers', '0', false, null, '0'],
    ['turnServers', 'yes', true, null, '0'],
    ['relayOnly', null, false, '1', null],
    ['relayOnly', '1', true, '1', null],
    ['relayOnly', '0', false, '1', null],
    ['noiseReduction', null, false, '1', null],
    ['noiseReduction', '1', true, '1', null],
    ['ringOwnConferences', null, true, null, '0'],
    ['ringOwnConferences', '0', false, null, '0'],
  ] as const)('%s stored as %s reads %s', (name, stored, reads, onWrites, offWrites) => {
    const sw = storedSwitches[name];
    if (stored !== null) localStorage.setItem(sw.key, stored);
    expect(readSwitch(sw)).toBe(reads);
    writeSwitch(sw, true);
    expect(localStorage.getItem(sw.key)).toBe(onWrites);
    writeSwitch(sw, false);
    expect(localStorage.getItem(sw.key)).toBe(offWrites);
  });
});

describe('connection and conference rows of the profile', () => {
  const row = (name: string) => screen.getByRole('switch', { name }) as HTMLInputElement;

  it('the connection rows write what the peer connections read', () => {
    renderWithStores(<ConnectionPrefs />);
    expect(row('Use TURN relay servers').checked).toBe(true);
    fireEvent.click(row('Relay only (diagnostics)'));
    expect(relayOnlyIce()).toBe(true);
    fireEvent.click(row('Use TURN relay servers'));
    expect(turnServersEnabled()).toBe(false);
    // A relay-only road without relay servers could never connect.
    expect(relayOnlyIce()).toBe(false);
    expect(row('Relay only (diagnostics)').disabled).toBe(true);
    expect(screen.getByText('Needs the TURN relay servers: switch them on first.')).toBeTruthy();
    fireEvent.click(row('Use TURN relay servers'));
    expect(turnServersEnabled()).toBe(true);
    expect(row('Relay only (diagnostics)').disabled).toBe(false);
  });

  it('the download limit is the one the exports read', () => {
    renderWithStores(<ConnectionPrefs />);
    fireEvent.click(row('Limit downloaded videos to 1080p'));
    expect(videoQualityStore.limit1080).toBe(false);
    expect(localStorage.getItem('limitDownloads1080p')).toBe('0');
  });

  it('the conference rows keep their wishes across a new screen', () => {
    const first = renderWithStores(<ConnectionPrefs />);
    fireEvent.click(row('Noise reduction'));
    fireEvent.click(row('Ring for my own conferences'));
    first.unmount();
    renderWithStores(<ConnectionPrefs />);
    expect(row('Noise reduction').checked).toBe(true);
    expect(row('Ring for my own conferences').checked).toBe(false);
  });
});

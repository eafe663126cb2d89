import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { deviceDisplayName } from '../../core/deviceName';
import { t } from '../../core/i18n';
import type { DeviceRecord } from '../../core/stores/devices';
import { Icon } from '../../core/ui/Icon';
import { Button, Pill } from '../../core/ui/kit';
import type { CardView } from './cardState';
import type { LanPresence } from './rules';

export interface CardActions {
  open(): void;
  toggleFavorite(): void;
  toggleMute(): void;
  move(step: number): void;
  rename(name: string): Promise<boolean>;
  remove(): Promise<void>;
}

const MENU_ROOM_PX = 300;

// The card's menu opens below its button unless the window has too little room there.
function opensAbove(anchor: HTMLElement | null, scale: number): boolean {
  if (!anchor) return false;
  const r = anchor.getBoundingClientRect();
  const below = window.innerHeight - r.bottom;
  return below < MENU_ROOM_PX * scale && r.top > below;
}

export const ApplianceCard = observer(function ApplianceCard({
  device,
  view,
  presence,
  favorite,
  muted,
  canMoveUp,
  canMoveDown,
  fontScale,
  picture,
  actions,
}: {
  device: DeviceRecord;
  view: CardView;
  presence: LanPresence | undefined;
  favorite: boolean;
  muted: boolean;
  canMoveUp: boolean;
  canMoveDown: boolean;
  fontScale: number;
  picture: string;
  actions: CardActions;
}) {
  const name = deviceDisplayName(device);
  const [menuOpen, setMenuOpen] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const [draft, setDraft] = useState('');
  const [saving, setSaving] = useState(false);
  const [confirmRemove, setConfirmRemove] = useState(false);
  const [removing, setRemoving] = useState(false);
  const menuButton = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [above, setAbove] = useState(false);

  useEffect(() => {
    if (!menuOpen) return;
    const close = () => setMenuOpen(false);
    const outside = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!menuRef.current?.contains(target) && !menuButton.current?.contains(target)) close();
    };
    document.addEventListener('mousedown', outside);
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    return () => {
      document.removeEventListener('mousedown', outside);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
    };
  }, [menuOpen]);

  const startRename = () => {
    setMenuOpen(false);
    setDraft(device.name ?? '');
    setRenaming(true);
  };
  const saveRename = async () => {
    setSaving(true);
    const done = await actions.rename(draft);
    setSaving(false);
    if (done) setRenaming(false);
  };
  const renameKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') void saveRename();
    if (e.key === 'Escape') setRenaming(false);
  };
  const menuItem = (
    label: string,
    onClick: () => void,
    opts: { disabled?: boolean; title?: string; danger?: boolean } = {},
  ) => (
    <button
      type="button"
      role="menuitem"
      className={`card-menu-item${opts.danger ? ' danger' : ''}`}
      disabled={opts.disabled}
      title={opts.title}
      onClick={() => {
        setMenuOpen(false);
        onClick();
      }}
    >
      {label}
    </button>
  );

  const openCard = () => {
    if (!renaming && !confirmRemove) actions.open();
  };

  return (
    <article
      className={`appliance-card${view.live ? ' is-live' : ''}${device.is_online ? '' : ' is-offline'}`}
      data-uuid={device.uuid}
      aria-label={name}
    >
      <div className="appliance-card-top">
        <button
          type="button"
          className="appliance-pic"
          onClick={openCard}
          tabIndex={-1}
          aria-hidden="true"
        >
          {picture ? <img src={picture} alt="" /> : <Icon name="appliance" size={30} />}
        </button>
        <div className="appliance-head">
          {renaming ? (
            <input
              className="field-input appliance-rename"
              aria-label={t('card_rename_field')}
              value={draft}
              autoFocus
              disabled={saving}
              maxLength={100}
              onChange={(e) => setDraft(e.target.value)}
              onKeyDown={renameKey}
              onBlur={() => !saving && setRenaming(false)}
            />
          ) : (
            <button type="button" className="appliance-name" onClick={openCard} title={name}>
              {name}
            </button>
          )}
          <div className="appliance-pills">
            <Pill tone={view.statusTone}>
              {t(view.statusKey)}
              {view.connecting ? '…' : ''}
            </Pill>
            {view.arming && (
              <span
                className={`pill pill-arming ${view.arming}${view.armingStale ? ' stale' : ''}`}
                title={view.armingStale ? t('card_last_known_state') : undefined}
              >
                {t(view.arming === 'armed' ? 'card_armed' : 'card_disarmed')}
                {view.armingStale ? ' *' : ''}
              </span>
            )}
            {muted && <span className="pill pill-muted">{t('card_alerts_muted_badge')}</span>}
          </div>
        </div>
      </div>
      <dl className="appliance-details">
        <dt>SN</dt>
        <dd>{device.serial_number || '—'}</dd>
        <dt>UUID</dt>
        <dd title={device.uuid}>{device.uuid.slice(0, 13)}…</dd>
        {device.software_version && (
          <>
            <dt>{t('card_firmware')}</dt>
            <dd>{device.software_version}</dd>
          </>
        )}
        {presence?.address && (
          <>
            <dt>IP</dt>
            <dd>{presence.address}</dd>
          </>
        )}
        {presence?.mac && (
          <>
            <dt>MAC</dt>
            <dd>{presence.mac}</dd>
          </>
        )}
      </dl>
      {view.offlineHintKey && (
        <p className={`appliance-hint${view.lanAvailable ? ' ok' : ''}`}>
          <Icon name={view.lanAvailable ? 'network' : 'info'} size={16} />
          {t(view.offlineHintKey)}
        </p>
      )}
      {confirmRemove ? (
        <div className="appliance-confirm" role="alertdialog" aria-label={t('card_remove')}>
          <p>
            {t('card_remove_confirm_1')}
            <strong>{name}</strong>
            {t('card_remove_confirm_2')}
          </p>
          <div className="appliance-confirm-actions">
            <Button
              variant="secondary"
              size="sm"
              onClick={() => setConfirmRemove(false)}
              disabled={removing}
            >
              {t('camera_rule_timecancel')}
            </Button>
            <Button
              variant="danger"
              size="sm"
              busy={removing}
              onClick={async () => {
                setRemoving(true);
                await actions.remove();
                setRemoving(false);
                setConfirmRemove(false);
              }}
            >
              {t('card_remove')}
            </Button>
          </div>
        </div>
      ) : (
        <div className="appliance-actions">
          <div className="appliance-tools">
            <button
              type="button"
              className={`icon-btn star${favorite ? ' on' : ''}`}
              aria-pressed={favorite}
              title={t(favorite ? 'card_default_tooltip_unset' : 'card_default_tooltip_set')}
              aria-label={t(favorite ? 'card_default_tooltip_unset' : 'card_default_tooltip_set')}
              onClick={actions.toggleFavorite}
            >
              <Icon name="star" size={18} />
            </button>
            <button
              type="button"
              className={`icon-btn bell${muted ? ' on' : ''}`}
              aria-pressed={muted}
              title={t(muted ? 'card_unmute_tooltip' : 'card_mute_tooltip')}
              aria-label={t(muted ? 'card_unmute_tooltip' : 'card_mute_tooltip')}
              onClick={actions.toggleMute}
            >
              <Icon name={muted ? 'bellOff' : 'alerts'} size={18} />
            </button>
            <button
              ref={menuButton}
              type="button"
              className="icon-btn"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              aria-label={t('card_menu', { name })}
              title={t('card_menu', { name })}
              onClick={() => {
                setAbove(opensAbove(menuButton.current, fontScale));
                setMenuOpen((o) => !o);
              }}
            >
              <Icon name="more" size={18} />
            </button>
            {menuOpen && (
              <div ref={menuRef} className={`card-menu${above ? ' above' : ''}`} role="menu">
                {menuItem(t('card_rename_aria'), startRename)}
                {menuItem(t('card_move_up'), () => actions.move(-1), {
                  disabled: !canMoveUp,
                  title: favorite ? t('card_default_on_top') : undefined,
                })}
                {menuItem(t('card_move_down'), () => actions.move(1), {
                  disabled: !canMoveDown,
                  title: favorite ? t('card_default_on_top') : undefined,
                })}
                {menuItem(
                  t(favorite ? 'card_default_menu_unset' : 'card_default_menu_set'),
                  actions.toggleFavorite,
                )}
                {menuItem(t(muted ? 'card_unmute_menu' : 'card_mute_menu'), actions.toggleMute)}
                {menuItem(t('card_remove'), () => setConfirmRemove(true), {
                  danger: true,
                  title: t('card_delete_tooltip'),
                })}
              </div>
            )}
          </div>
          <Button
            variant={view.live ? 'primary' : 'secondary'}
            size="sm"
            iconAfter="arrowRight"
            disabled={!view.openable}
            title={view.openable ? undefined : t('main_alert_error_offline')}
            onClick={actions.open}
          >
            {t(view.failed ? 'rel_retry' : 'net_open')}
          </Button>
        </div>
      )}
    </article>
  );
});

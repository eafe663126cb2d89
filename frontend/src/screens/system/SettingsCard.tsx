import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { useStores } from '../../core/stores/context';
import { Button, Card, Select, Spinner, Switch } from '../../core/ui/kit';
import {
  choicesOf,
  formFromConfig,
  isOk,
  saveBody,
  saveErrorText,
  type Choice,
  type SettingsForm,
} from './systemModel';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';

// A list whose choice list is empty still shows the stored value.
const withStored = (choices: Choice[], stored: string): Choice[] =>
  choices.length === 0 && stored ? [{ value: stored, label: stored }] : choices;

export const SettingsCard = observer(function SettingsCard({
  handle,
  onSaved,
}: {
  handle: ApplianceHandle;
  onSaved: () => void;
}) {
  const { dtStore, toastStore, applianceConfigStore } = useStores();
  const [config, setConfig] = useState<Record<string, unknown> | null>(null);
  const [lists, setLists] = useState<Record<string, unknown>>({});
  const [form, setForm] = useState<SettingsForm | null>(null);
  const [saving, setSaving] = useState(false);
  // The card reloads whenever the link comes up or changes road; a reload must not throw away
  // what the user has changed and not saved yet.
  const edited = useRef(false);

  useEffect(() => {
    let alive = true;
    void (async () => {
      const [cfg, list] = await Promise.allSettled([
        handle.request('GET', '/api/system/config/', undefined, undefined, 10_000),
        handle.request('GET', '/api/system/list/', undefined, undefined, 10_000),
      ]);
      if (!alive) return;
      const l =
        list.status === 'fulfilled' &&
        isOk(list.value.status) &&
        list.value.data &&
        typeof list.value.data === 'object'
          ? (list.value.data as Record<string, unknown>)
          : {};
      setLists(l);
      if (
        cfg.status === 'fulfilled' &&
        isOk(cfg.value.status) &&
        cfg.value.data &&
        typeof cfg.value.data === 'object'
      ) {
        const c = cfg.value.data as Record<string, unknown>;
        setConfig(c);
        if (!edited.current) setForm(formFromConfig(c, l));
      }
    })();
    return () => {
      alive = false;
    };
  }, [handle]);

  if (!config || !form)
    return (
      <Card title={t('sys_settings')}>
        <Spinner size={20} />
      </Card>
    );

  const set = (patch: Partial<SettingsForm>) => {
    edited.current = true;
    setForm({ ...form, ...patch });
  };
  const save = async () => {
    const body = saveBody(form, config);
    setSaving(true);
    try {
      const res = await handle.request('PUT', '/api/system/config/', body, undefined, 20_000);
      if (!isOk(res.status)) {
        toastStore.show(
          t('sys_save_failed', {
            error:
              res.status === 403
                ? t('sys_forbidden')
                : saveErrorText(res.status, res.data, res.text),
          }),
          'danger',
          4500,
        );
        return;
      }
      const answer =
        res.data && typeof res.data === 'object' ? (res.data as Record<string, unknown>) : body;
      const merged = { ...config, ...answer };
      edited.current = false;
      setConfig(merged);
      dtStore.applyApplianceConfig(merged);
      applianceConfigStore.setConfig(merged);
      toastStore.show(t('sys_settings_saved'), 'success', 2500);
      onSaved();
    } catch (err) {
      toastStore.show(t('sys_save_failed', { error: (err as Error).message }), 'danger', 4500);
    } finally {
      setSaving(false);
    }
  };

  const zones = withStored(choicesOf(lists['timezones'], true), form.timezone);
  const formats = choicesOf(lists['datetime_formats']);
  const langs = withStored(choicesOf(lists['languages']), form.language);
  const showKeyFrame = 'key_frame_stream' in config && config['hide_key_frame_mode'] !== true;
  return (
    <Card title={t('sys_settings')}>
      <div className="sys-form">
        <Select
          label={t('sys_timezone')}
          value={form.timezone}
          options={zones}
          onChange={(v) => set({ timezone: v })}
        />
        <div>
          <Select
            label={t('sys_datetime_format')}
            value={form.datetimeFormat}
            options={
              formats.length
                ? formats
                : [{ value: form.datetimeFormat, label: form.datetimeFormat || '—' }]
            }
            onChange={(v) => set({ datetimeFormat: v })}
          />
          <p className="sys-hint">{t('sys_datetime_format_hint')}</p>
        </div>
        <div>
          <Select
            label={t('sys_appliance_language')}
            value={form.language}
            options={langs}
            onChange={(v) => set({ language: v })}
          />
          <p className="sys-hint">{t('sys_appliance_language_hint')}</p>
        </div>
        {showKeyFrame && (
          <div className="pref-row">
            <span className="pref-title">{t('sys_key_frame')}</span>
            <Switch
              label={t('sys_key_frame')}
              checked={form.keyFrameStream}
              onChange={(v) => set({ keyFrameStream: v })}
            />
          </div>
        )}
        <div className="pref-row">
          <span className="pref-title">{t('sys_autoupdate')}</span>
          <Switch
            label={t('sys_autoupdate')}
            checked={form.autoUpdate}
            onChange={(v) => set({ autoUpdate: v })}
          />
        </div>
        {form.autoUpdate && (
          <div className="sys-radios" role="radiogroup" aria-label={t('sys_autoupdate')}>
            <label>
              <input
                type="radio"
                checked={form.autoUpdateDefault}
                onChange={() => set({ autoUpdateDefault: true })}
              />
              {t('sys_autoupdate_default')}
            </label>
            <label>
              <input
                type="radio"
                checked={!form.autoUpdateDefault}
                onChange={() => set({ autoUpdateDefault: false })}
              />
              {t('sys_autoupdate_window')}
            </label>
            {!form.autoUpdateDefault && (
              <div className="sys-window">
                <label>
                  {t('sys_window_from')}
                  <input
                    type="time"
                    value={form.startTime}
                    onChange={(e) => set({ startTime: e.target.value || form.startTime })}
                  />
                </label>
                <label>
                  {t('sys_window_to')}
                  <input
                    type="time"
                    value={form.endTime}
                    onChange={(e) => set({ endTime: e.target.value || form.endTime })}
                  />
                </label>
              </div>
            )}
          </div>
        )}
        <div className="sys-actions">
          <Button busy={saving} disabled={!handle.online} onClick={() => void save()}>
            {t('sys_save')}
          </Button>
        </div>
      </div>
    </Card>
  );
});

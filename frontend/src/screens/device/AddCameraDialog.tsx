import { useState } from 'react';
import { t } from '../../core/i18n';
import { Dialog } from '../../core/ui/Dialog';
import { Button, TextField } from '../../core/ui/kit';
import type { ApiRequest } from './cameraActions';
import {
  manualBody,
  manualReplyErrors,
  validateManual,
  type ManualErrors,
  type ManualFields,
} from './dashboardModel';

const empty: ManualFields = {
  name: '',
  stream_url: '',
  substream_url: '',
  snapshot_url: '',
  login: '',
  password: '',
};

export function AddCameraDialog({
  api,
  onClose,
  onDone,
}: {
  api: ApiRequest;
  onClose: () => void;
  onDone: (name: string, streamError: string | null) => void;
}) {
  const [f, setF] = useState<ManualFields>(empty);
  const [errors, setErrors] = useState<ManualErrors>({});
  const [saving, setSaving] = useState(false);
  const [show, setShow] = useState(false);
  const field = (key: keyof ManualFields, label: string, placeholder = '') => (
    <div>
      <TextField
        label={label}
        placeholder={placeholder}
        type={key === 'password' && !show ? 'password' : 'text'}
        value={f[key]}
        onChange={(e) => setF({ ...f, [key]: e.target.value })}
        aria-invalid={errors[key] ? true : undefined}
      />
      {errors[key] && <p className="form-error">{errors[key]}</p>}
    </div>
  );
  const submit = async () => {
    const invalid = validateManual(f, {
      nameRequired: t('addcam_name_required'),
      urlRequired: t('addcam_url_required'),
    });
    setErrors(invalid);
    if (Object.keys(invalid).length) return;
    setSaving(true);
    try {
      const r = await api('POST', '/api/camera/', manualBody(f, false), {}, 25_000);
      if (r.status >= 200 && r.status < 300) {
        const d = r.data as Record<string, unknown> | null;
        onDone(f.name.trim(), d && typeof d.stream_error === 'string' ? d.stream_error : null);
        return;
      }
      setErrors(manualReplyErrors(r.status, r.data));
    } catch (err) {
      setErrors({ form: err instanceof Error ? err.message : String(err) });
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog
      title={t('addcam_manual_title')}
      onClose={onClose}
      width={520}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('camera_rule_timecancel')}
          </Button>
          <Button busy={saving} onClick={() => void submit()}>
            {saving ? t('addcam_saving') : t('addcam_submit')}
          </Button>
        </>
      }
    >
      <form
        className="addcam-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        {field('name', t('addcam_name'))}
        {field('stream_url', t('addcam_stream_url'), 'rtsp://…')}
        {field('substream_url', t('addcam_substream_url'), 'rtsp://…')}
        {field('snapshot_url', t('addcam_snapshot_url'), 'http://…')}
        {field('login', t('addcam_login'))}
        {field('password', t('addcam_password'))}
        <label className="addcam-show">
          <input type="checkbox" checked={show} onChange={(e) => setShow(e.target.checked)} />{' '}
          {t('auth_show_password')}
        </label>
        {errors.form && <p className="form-error addcam-form-error">{errors.form}</p>}
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

import { t } from '../../core/i18n';

export function passwordSignInError(message: string): string {
  if (/invalid_grant|invalid user credentials/i.test(message))
    return t('auth_error_wrong_credentials');
  if (/unauthorized_client|direct access grants|not allowed/i.test(message))
    return t('auth_error_browser_required');
  return message;
}

// null: the user cancelled, nothing to show.
export function browserSignInError(message: string): string | null {
  if (/cancell?ed/i.test(message)) return null;
  if (/timed out/i.test(message)) return t('auth_error_timeout');
  if (/state mismatch/i.test(message)) return t('auth_error_state_mismatch');
  if (/realm.*not found/is.test(message))
    return `${message}\n${t('auth_error_server_settings_hint')}`;
  return message;
}

import { applianceListTexts } from './en/applianceList';
import { dashboardTexts } from './en/dashboard';
import { recordingTexts } from './en/recordings';
import { feedTexts } from './en/feed';
import { systemTexts } from './en/system';
import { accountAdminTexts } from './en/accountAdmin';
import { linkTexts } from './en/link';
import { archiveTexts } from './en/archives';

// Reference table: every other language falls back to these texts.
const baseTexts = {
  // sign-in
  auth_welcome_to: 'Welcome to',
  auth_sign_in_with: 'Sign in with your %{brand} account.',
  auth_error_enter_credentials: 'Enter your email and password.',
  auth_error_wrong_credentials: 'Wrong email or password.',
  auth_error_browser_required: 'This server requires browser sign-in — use the button below.',
  auth_error_timeout: 'Login timed out — no response from the browser within 5 minutes.',
  auth_error_state_mismatch: 'Login aborted (state mismatch). Please try again.',
  auth_error_server_settings_hint:
    'Server settings can be adjusted in Settings → Advanced settings after signing in, or via LUMENO_* environment variables.',
  auth_sign_in_via_browser: 'Sign in via browser instead',
  auth_cancel_browser_signin: 'Cancel browser sign-in',
  auth_browser_signin_hint:
    'Opens your default browser to sign in, then returns here automatically.',
  auth_browser_waiting: 'Waiting for the browser… finish signing in there.',
  auth_show_password: 'Show password',
  auth_hide_password: 'Hide password',
  auth_email_label: 'Email',
  auth_password_label: 'Password',
  register_prompt: 'No account yet?',
  register_link: 'Create an account',
  remind_link: 'Forgot password?',
  auth_terms: 'Terms of use',
  auth_privacy: 'Privacy policy',
  auth_art_title: 'Your sites, live and on record',
  auth_art_text:
    'Watch cameras, follow events and answer the door from one place, on the LAN or through the cloud.',
  login_username_placeholder: 'Enter Email',
  login_password_placeholder: 'Enter password',
  login_enter: 'Log In',
  net_show: 'Show',
  net_hide: 'Hide',

  // shell
  nav_main_label: 'Main',
  nav_group_monitor: 'Monitor',
  nav_group_control: 'Control',
  nav_group_system: 'System',
  nav_dashboard: 'Dashboard',
  nav_events_archive: 'Events Archive',
  nav_video_archive: 'Video Archive',
  nav_appliances: 'Appliances',
  nav_identification: 'Identification',
  nav_intercom: 'Intercom',
  nav_conference: 'Conference',
  nav_schedule: 'Schedule',
  nav_audio: 'Audio',
  nav_users: 'Users',
  nav_support: 'Support',
  device_menu_relays: 'Relays',
  device_menu_alerts: 'Alerts',
  device_menu_system: 'Appliance Settings',
  device_menu_network: 'Network',
  sb_expand: 'Expand menu',
  sb_collapse: 'Collapse menu',
  sb_profile_caption: 'Profile & sign out',
  component_tabs_profile: 'Profile',
  mob_ok: 'OK',
  camera_rule_timecancel: 'Cancel',
  common_close: 'Close',
  common_back: 'Back',
  common_retry: 'Retry',
  common_loading: 'Loading…',
  common_warning: 'Warning',
  link_open_failed_title: "Couldn't open a web browser",
  link_open_no_browser:
    'No web browser is set up to open links on this computer: the xdg-open command is missing and the BROWSER environment variable is not set.',
  link_open_program_failed: 'The browser command “%{program}” could not be started.',
  link_open_by_hand: 'Open this address in a web browser yourself:',
  link_address_label: 'Address',
  link_copy: 'Copy',
  link_copied: 'Copied',
  link_copy_failed: "Couldn't copy the address. It is selected: press Ctrl+C to copy it.",
  main_not_available_title: '%{what} is not available yet',
  main_not_available_hint:
    'This part of %{app} is still being built. It will appear here in a coming version.',
  main_screen_devices_search: 'Find appliances',
  main_screen_device: 'Appliance dashboard',
  main_screen_camera: 'Camera',
  main_screen_events: 'Events',
  main_screen_connections: 'Advanced settings',
  main_screen_about: 'About',
  main_screen_mobile_apps: 'Mobile and desktop apps',
  main_screen_archive_actions: 'Archive actions',
  main_screen_network_ethernet: 'Ethernet settings',
  main_screen_network_wifi: 'Wi-Fi networks',
  hdr_appliances_context_one: '%{n} appliance · %{online} online',
  hdr_appliances_context_few: '%{n} appliances · %{online} online',
  hdr_appliances_context_many: '%{n} appliances · %{online} online',
  rbac_denied_title: "You don't have permission to view %{what}",
  rbac_denied_hint: 'Ask an administrator of this appliance to grant you access.',

  // update notice
  upd_notice_title: 'Update available',
  upd_available: 'Version %{v} is available',
  upd_notice_later: 'Later',
  upd_notice_update: 'Update',
  upd_section_title: 'Application update',
  upd_latest: "you're on the latest version",
  upd_download_install: 'Download and install',
  upd_downloading: 'Downloading… %{p}%',
  upd_installing: 'Installing — the app will restart automatically',
  upd_manual:
    'Version downloaded to %{file}. Close the app and install it with this command in a terminal:',
  upd_failed: 'Update failed: %{e}',
  upd_check: 'Check for updates',
  upd_checking: 'Checking…',
  upd_copy: 'Copy command',
  upd_copied: 'Command copied',

  // about
  about_tagline: 'Desktop client for %{brand} video-surveillance appliances',
  about_platform: 'Platform',
  about_release_notes: 'Release notes',
  about_terms: 'Terms of use',
  about_privacy: 'Privacy policy',
  about_copyright: '© %{year} %{brand}. All rights reserved.',

  // support
  support_intro: 'Get help with your %{brand} appliances and this application.',
  support_security: 'Report a Security Vulnerability',
  support_advisories: 'Security advisories',
  support_recovery: 'Device Recovery',
  support_contact: 'Contact support',

  // profile
  prof_title: 'Profile and App Settings',
  prof_identity_caption: 'Your %{brand} ID',
  prof_logout: 'Log Out',
  prof_logout_confirm: 'Sign out of %{app} on this computer?',
  prof_preferences: 'Preferences',
  prof_dark_theme: 'Dark theme',
  prof_dark_theme_hint: 'Replaces white surfaces with dark gray',
  prof_font_size: 'Font size',
  prof_font_size_hint: 'Scales text and controls across the whole app.',
  prof_datetime: 'Date/time format',
  prof_datetime_same: 'Same as appliance',
  prof_datetime_hint:
    'Applies to the app only — the appliance keeps its own format, set on the System page (like the language).',
  prof_language_hint: 'The app reloads to apply the language.',

  // settings captions
  brand_version_label: 'Version %{version} (%{build})',
  language_title: 'Language',
  prof_font_standard: 'Standard (100 %)',
  prof_font_large: 'Large (110 %)',
  prof_font_larger: 'Larger (125 %)',
  prof_font_largest: 'Largest (140 %)',
  loc_active_toast: 'Local connection active — data now flows over your network.',
  loc_switched_cloud: 'Switched to the cloud connection.',
  loc_forgotten: 'Saved local connection forgotten.',
  loc_found_at: 'Found at %{addr}',
  loc_not_found: 'Appliance not found on the local network.',
  loc_factory_password:
    'This appliance still uses its factory password. Set a new one first — add it via Appliances → Add appliance, or open its web interface.',
  dash_no_webrtc:
    "Cloud connection and live video aren't available on this Linux system: its WebKitGTK browser engine was built without WebRTC. Appliance settings and events still work over the local network.",
  loc_auto_fell_back: 'Lost the local network connection to %{ip} — switched to the cloud.',
} satisfies Record<string, string>;

// Each area of the app keeps its texts in a table of its own under en/, so areas grow apart.
export const en = {
  ...baseTexts,
  ...applianceListTexts,
  ...dashboardTexts,
  ...recordingTexts,
  ...feedTexts,
  ...systemTexts,
  ...accountAdminTexts,
  ...linkTexts,
  ...archiveTexts,
};

// Every text the page can show is named by one of these keys.
export type TranslationKey = keyof typeof en;

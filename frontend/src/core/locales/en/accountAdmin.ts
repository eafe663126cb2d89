// Texts of the users, roles, network and advanced settings.
export const accountAdminTexts = {} satisfies Record<string, string>;

// Texts of the connection to the appliance.
export const linkTexts = {} satisfies Record<string, string>;

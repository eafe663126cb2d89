// Texts of the appliance list, search and pairing.
export const applianceListTexts = {} satisfies Record<string, string>;

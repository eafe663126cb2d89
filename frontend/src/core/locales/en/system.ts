// Texts of the system page, maintenance and storage.
export const systemTexts = {} satisfies Record<string, string>;

// Texts of the event feed and archives.
export const feedTexts = {} satisfies Record<string, string>;

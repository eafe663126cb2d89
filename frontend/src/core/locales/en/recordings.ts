// Texts of the recorded video, players and exports.
export const recordingTexts = {} satisfies Record<string, string>;

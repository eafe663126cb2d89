// Texts of the device dashboard and live view.
export const dashboardTexts = {} satisfies Record<string, string>;

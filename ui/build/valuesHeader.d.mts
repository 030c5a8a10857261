export function loadTable(file: string): Promise<Record<string, unknown>>;
export function valuesHeader(table: Readonly<Record<string, unknown>>, source: string): string;
export function settingsHeader(table: Readonly<Record<string, unknown>>, source: string): string;

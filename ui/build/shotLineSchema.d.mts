export const distanceSyntax: string;
export function shotLineSchema(table: Readonly<Record<string, unknown>>, template: object): object;

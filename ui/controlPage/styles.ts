/** The control page's look, shared by its parts: light on dark, targets a fingertip hits. */
export const page = { fontFamily: 'system-ui, sans-serif', color: '#f2f2f2', background: '#161616', minHeight: '100%', padding: '12px', boxSizing: 'border-box' } as const;
export const row = { display: 'flex', flexWrap: 'wrap', gap: '8px', alignItems: 'center', margin: '8px 0' } as const;
export const button = { minHeight: '44px', minWidth: '44px', padding: '0 12px', font: 'inherit', borderRadius: '8px', border: '1px solid #555', background: '#2a2a2a', color: 'inherit' } as const;
export const warning = { fontWeight: 700, fontSize: '16px', padding: '6px 8px', borderRadius: '6px', margin: '6px 0 0', color: '#fff' } as const;
export const reachColours = { asking: '#444', live: '#1d6b35', stale: '#8a6100', gone: '#9b1c1c', 'not proven': '#9b1c1c' } as const;

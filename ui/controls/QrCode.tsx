import { qrPath } from './setControl';

/** Light modules around the code, as readers need to find it. */
const quietZone = 4;

/**
 * A QR code of rows ('1' dark, '0' light), dark on white whatever the colours around it, so a
 * phone reads it in a dark room too.
 */
export function QrCode({ rows, label, testId }: { rows: readonly string[]; label: string; testId: string }) {
  const side = rows.length + 2 * quietZone;
  return (
    <svg
      data-testid={testId}
      role="img"
      aria-label={label}
      viewBox={`${-quietZone} ${-quietZone} ${side} ${side}`}
      width={side * 5}
      height={side * 5}
      shape-rendering="crispEdges"
      style={{ display: 'block', background: '#fff' }}
    >
      <path d={qrPath(rows)} fill="#000" />
    </svg>
  );
}

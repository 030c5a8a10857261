const page = { padding: '24px', fontFamily: 'system-ui, sans-serif', color: '#000', backgroundColor: '#fff', flex: 1 };

/** Shown for an address that names no screen. */
export default function NotFound() {
  return (
    <div style={page}>
      <h1 style={{ fontSize: '36px', margin: '0 0 12px' }}>Unmatched Route</h1>
      <p style={{ fontSize: '14px', margin: '0 0 24px' }}>Page could not be found.</p>
      <nav style={{ display: 'flex', gap: '24px' }}>
        <a href="./" onClick={goBack}>
          Go back
        </a>
        <a href="./_sitemap">Sitemap</a>
      </nav>
    </div>
  );
}

function goBack(event: MouseEvent) {
  if (history.length > 1) {
    event.preventDefault();
    history.back();
  }
}

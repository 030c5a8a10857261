/** The list of the interface's screens: there is one. */
export default function Sitemap() {
  return (
    <div style={{ padding: '24px', fontFamily: 'system-ui, sans-serif', backgroundColor: '#fff', flex: 1 }}>
      <h1 style={{ fontSize: '24px', margin: '0 0 12px' }}>Sitemap</h1>
      <ul>
        <li>
          <a href="./">index</a>
        </li>
      </ul>
    </div>
  );
}

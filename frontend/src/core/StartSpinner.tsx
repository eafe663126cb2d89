export function StartSpinner() {
  return (
    <div className="start-screen" role="status" aria-label="Loading">
      <div className="start-spinner" />
    </div>
  );
}

// Boot module of the launcher page: a placeholder until the real page is written.
const host = window.__KELVARAN_HOST__;

async function main() {
  const root = document.getElementById('launcherRoot');
  if (!host) {
    root.textContent = 'bridge_unavailable';
    return;
  }
  await host.event.listen('launcher://session_resumed', () => {
    document.body.dataset.sessionResumed = 'yes';
  });
  document.body.dataset.ready = 'yes';
}

main().catch((error) => console.error(error));

// Boot module of the sign-in page: a placeholder that shows the host round trip until the
// real page is written.
const host = window.__KELVARAN_HOST__;

async function main() {
  const root = document.getElementById('authRoot');
  if (!host) {
    root.textContent = 'bridge_unavailable';
    return;
  }
  await host.event.listen('launcher://session_resumed', () => {
    document.body.dataset.sessionResumed = 'yes';
  });
  const version = await host.core.invoke('get_app_version');
  root.textContent = 'Kelvaran Launcher ' + version;
  document.body.dataset.ready = 'yes';
}

main().catch((error) => console.error(error));

// The comparator of the live preview's stream bench: chrome-remote-interface's own screencast of
// a page in a browser the bench started, frames acknowledged as they come.
// Usage: node cri_screencast.js PORT URL WIDTH HEIGHT SECONDS; prints frames= and fps=.
'use strict';
const CDP = require('chrome-remote-interface');

async function main() {
  const [port, url, width, height, seconds] = process.argv.slice(2);
  const target = await CDP.New({ port: Number(port), url: 'about:blank' });
  const client = await CDP({ port: Number(port), target });
  const { Page, Emulation } = client;
  await Page.enable();
  await Emulation.setDeviceMetricsOverride({
    width: Number(width), height: Number(height), deviceScaleFactor: 1, mobile: false,
  });
  const loaded = Page.loadEventFired();
  await Page.navigate({ url });
  await loaded;
  let frames = 0;
  let counting = false;
  Page.screencastFrame(({ sessionId }) => {
    if (counting) frames += 1;
    Page.screencastFrameAck({ sessionId }).catch(() => {});
  });
  await Page.startScreencast({
    format: 'jpeg', quality: 90, maxWidth: Number(width), maxHeight: Number(height), everyNthFrame: 1,
  });
  // The same second of warm-up as the bench gives Drav's session.
  await new Promise((r) => setTimeout(r, 1000));
  counting = true;
  const start = Date.now();
  await new Promise((r) => setTimeout(r, Number(seconds) * 1000));
  counting = false;
  const elapsed = (Date.now() - start) / 1000;
  await Page.stopScreencast();
  console.log(`frames=${frames}`);
  console.log(`fps=${(frames / elapsed).toFixed(2)}`);
  await client.close();
}

main().then(() => process.exit(0), (e) => {
  console.error(String(e));
  process.exit(1);
});

// An OAuth 2.0 authorization server for the connector sign-in tests (npm's oauth2-mock-server):
// /authorize redirects at once with a code, /token checks the PKCE verifier and grants
// refreshes. Prints "listening PORT" once it serves on 127.0.0.1.
import { OAuth2Server } from 'oauth2-mock-server';

const server = new OAuth2Server();
await server.issuer.keys.generate('RS256');
await server.start(0, '127.0.0.1');
const port = new URL(server.issuer.url).port;
process.stdout.write(`listening ${port}\n`);
const stop = async () => {
  await server.stop();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);

// The pool's own JavaScript client library against the user-pool stand-in: sign up, sign in by
// SRP, refresh, and a wrong password refused. Exits non-zero on the first failure.
import { createRequire } from 'node:module';

const require = createRequire(process.env.PEER_MODULES + '/');
const {
  CognitoUserPool, CognitoUser, AuthenticationDetails, CognitoUserAttribute,
} = require('amazon-cognito-identity-js');

const pool = new CognitoUserPool({
  UserPoolId: process.env.POOL_ID,
  ClientId: process.env.CLIENT_ID,
  endpoint: process.env.POOL_URL,
});

const username = 'js-peer-' + Date.now();
const password = 'peer-password-1';

function fail(step, err) {
  console.error(`FAIL ${step}: ${err && (err.code || err.name)}: ${err && err.message}`);
  process.exit(1);
}

function signUp() {
  return new Promise((resolve, reject) => {
    pool.signUp(username, password, [new CognitoUserAttribute({ Name: 'custom:store', Value: 'google' })], null,
      (err, result) => (err ? reject(err) : resolve(result)));
  });
}

function signIn(pw) {
  const user = new CognitoUser({ Username: username, Pool: pool });
  return new Promise((resolve, reject) => {
    user.authenticateUser(new AuthenticationDetails({ Username: username, Password: pw }), {
      onSuccess: (session) => resolve({ user, session }),
      onFailure: reject,
    });
  });
}

function refresh(user, token) {
  return new Promise((resolve, reject) => user.refreshSession(token, (err, s) => (err ? reject(err) : resolve(s))));
}

const up = await signUp().catch((e) => fail('sign-up', e));
if (!up.userConfirmed || !up.userSub) fail('sign-up', new Error('not confirmed'));
console.log('signed up');

const { user, session } = await signIn(password).catch((e) => fail('SRP sign-in', e));
const claims = session.getIdToken().decodePayload();
if (claims.sub !== up.userSub || claims['custom:store'] !== 'google') fail('SRP sign-in', new Error('wrong claims'));
console.log('signed in by SRP');

const refreshed = await refresh(user, session.getRefreshToken()).catch((e) => fail('refresh', e));
if (!refreshed.isValid()) fail('refresh', new Error('refreshed session not valid'));
if (refreshed.getRefreshToken().getToken() !== session.getRefreshToken().getToken()) {
  fail('refresh', new Error('refresh token not kept'));
}
console.log('refreshed');

const refused = await signIn('wrong-password').then(() => null, (e) => e);
if (!refused || refused.code !== 'NotAuthorizedException') fail('wrong password', refused || new Error('accepted'));
console.log('wrong password refused');
console.log('PASS');

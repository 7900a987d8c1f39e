// Requests to the web host's API: JSON both ways, a refusal thrown as an error with the
// server's words and the HTTP status (no status at all when the server did not answer).
const HEADER = {'Content-Type': 'application/json', 'X-Nimbo-Request': '1'};

export function api(method, path, body) {
  const options = {method, headers: method === 'POST' ? HEADER : {}};
  if (body !== undefined) options.body = JSON.stringify(body);
  return fetch(path, options).then((response) =>
    response
      .json()
      .catch(() => ({}))
      .then((data) => {
        if (!response.ok) {
          const error = new Error(data.error || 'HTTP ' + response.status);
          error.status = response.status;
          throw error;
        }
        return data;
      }),
  );
}
